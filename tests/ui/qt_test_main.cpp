// Test main for tests that need a QApplication for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include "page_fetch_module.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // ctest sets this; a direct run gets the same headless platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The network module is not where it is from the programs' folder.
    web::SetPageFetchModulePath(QStringLiteral(THERMAPORT_PAGE_FETCH_MODULE));
    return RUN_ALL_TESTS();
}
