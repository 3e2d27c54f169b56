// An executable that holds the program's resources and does nothing else:
// resources_test.py reads them back from it.
int main() { return 0; }
