// Control numbers shared by the sample script and the test.
#pragma once
#include "help.h"
#define IDC_OPTIONS 110
#define IDC_KOPL 111
#define IDC_LIST1 105
#define IDC_EDIT1 108
