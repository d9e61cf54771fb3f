#include "Platform/Network/SharedNetwork.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace vorlen {
namespace {

// One manager for the whole program, gone with the application object rather than after it (a static manager
// outliving the application crashes at exit).
TEST(SharedNetworkTest, OneManagerOwnedByTheApplication)
{
    QNetworkAccessManager& first = sharedNetwork();
    EXPECT_EQ(&sharedNetwork(), &first);
    EXPECT_EQ(first.parent(), QCoreApplication::instance());
}

} // namespace
} // namespace vorlen
