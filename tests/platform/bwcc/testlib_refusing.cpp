// A shared library whose entry point reports that it cannot start.
extern "C" __attribute__((visibility("default"))) int LibMain(unsigned) { return 0; }
