// A shared library without the LibMain entry point, which LoadLibrary must refuse.
extern "C" __attribute__((visibility("default"))) int BWCCMESSAGEBOX() { return 0; }
