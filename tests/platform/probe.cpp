// Includes the one header the test names, and nothing else.
#include PROBE_HEADER
