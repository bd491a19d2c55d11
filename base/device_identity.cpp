/*
 * Decides from version strings in the stored identification text whether a device's software is
 * old; unlisted versions count as not old.
 */
#include <array>
#include <string_view>

#include "base/base.h"
#include "base/state.h"

namespace korvan {

namespace {

// The 743R forms need their own entries: "743R SW_1.01" does not contain "743 SW_1.01".
constexpr std::array<std::string_view, 9> old_rsu_versions = {
    "743 SW_1.06", "743 SW_1.05",  "743 SW_1.04",  "743 SW_1.03",  "743 SW_1.02",
    "743 SW_1.01", "743R SW_1.01", "743R SW_1.00", "743R SW_1.02",
};

}  // namespace

bool old_rsu_software() {
    for (std::string_view version : old_rsu_versions)
        if (S.devices[device_rsu].id.contains(version)) return true;
    return false;
}

// `column` indexes S.devices directly, so it must be a valid device index.
bool old_unit_software(int column) {
    const Text<176>& id = S.devices[column].id;
    return id.contains("2.03") || id.contains("740R SW_1.00");
}

}  // namespace korvan
