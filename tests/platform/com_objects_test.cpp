/*
 * Exercises apartment counting and class registration, both of which outlast a single test: the
 * depth belongs to the thread and the registry to the process. Each test therefore undoes what it
 * set up.
 */
#include "platform/core/com_objects.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace platform;

TEST(ComObjects, ApartmentsAreCountedPerThread) {
    ASSERT_EQ(ComApartmentDepth(), 0);
    EXPECT_EQ(InitialiseComApartment(), kComOk);
    EXPECT_EQ(InitialiseComApartment(), kComAlreadyInitialised);
    EXPECT_EQ(ComApartmentDepth(), 2);
    // Starting at -1 shows that the 0 was really read on the other thread, while this one stands
    // at 2.
    int otherThreadsDepth = -1;
    std::thread([&] { otherThreadsDepth = ComApartmentDepth(); }).join();
    EXPECT_EQ(otherThreadsDepth, 0);
    UninitialiseComApartment();
    UninitialiseComApartment();
    UninitialiseComApartment();  // one too many: nothing
    EXPECT_EQ(ComApartmentDepth(), 0);
    // A plain kComOk proves that the surplus call above did not push the count below zero.
    EXPECT_EQ(InitialiseComApartment(), kComOk);
    UninitialiseComApartment();
}

TEST(ComObjects, ObjectsAreMadeOnlyInsideAnApartmentAndOnlyForRegisteredClasses) {
    struct Thing : ComObject {};
    // The pointer starts out filled, so the check after the failed call shows that failure clears
    // it.
    std::shared_ptr<ComObject> object = std::make_shared<Thing>();
    EXPECT_EQ(CreateComObject("Test.Thing", object), kComNotInitialised);
    EXPECT_FALSE(object);

    InitialiseComApartment();
    EXPECT_EQ(CreateComObject("Test.Thing", object), kComClassNotRegistered);
    EXPECT_FALSE(object);
    RegisterComClass("Test.Thing", [] { return std::make_shared<Thing>(); });
    EXPECT_EQ(CreateComObject("Test.Thing", object), kComOk);
    EXPECT_TRUE(std::dynamic_pointer_cast<Thing>(object));
    // An empty factory takes the registration back, as the next call shows.
    RegisterComClass("Test.Thing", {});
    EXPECT_EQ(CreateComObject("Test.Thing", object), kComClassNotRegistered);
    EXPECT_FALSE(ComSucceeded(kComClassNotRegistered));
    UninitialiseComApartment();
}

}  // namespace
