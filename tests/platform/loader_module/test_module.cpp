// Exports for the loader tests.
extern "C" __attribute__((visibility("default"))) int zy_test_add(int a, int b) { return a + b; }

static int g_counter = 0;

// Counts calls, so a test can tell whether a second load shares the first one's state.
extern "C" __attribute__((visibility("default"))) int zy_test_count() { return ++g_counter; }
