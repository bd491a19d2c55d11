#include "app/app.h"
#include "platform/platform.h"

int main() {
    korvan::platform::install_host_platform();
    return korvan::run_program();
}
