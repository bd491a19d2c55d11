// korvan-sim: a simulated station on a pseudo-terminal.
int main() { return 0; }
