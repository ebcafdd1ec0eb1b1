// Intentionally empty: the thread tests link gtest_main; this file keeps the target valid until they arrive.
