/* Holds the one number that ids.h takes in by nested include. */
#define IDC_HELP 998
