// The main of the link checks: each links one whole library with only what it names.
int main() { return 0; }
