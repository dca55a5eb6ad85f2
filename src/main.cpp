// Program entry; the shell fills in the start sequence.
int main() { return 0; }
