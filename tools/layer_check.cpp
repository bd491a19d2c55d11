// Linked with one layer of the program whole and the layers below it only:
// it builds when nothing in that layer calls upward.
int main() { return 0; }
