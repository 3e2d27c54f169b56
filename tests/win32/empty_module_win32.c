/* A DLL with no resources at all: icons_win32_test's module without an icon. */
int orv_empty_module_marker;
