#include "tarnhold/os/qt/qt_main_queue.h"

#include <gtest/gtest.h>

TEST(QtMainQueue, Placeholder) {}
