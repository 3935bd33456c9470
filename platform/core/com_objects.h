// The little of the desktop's component objects that the program uses: an apartment per thread, counted as the
// desktop counts it, and objects made by their ProgID from a table of classes. No component is installed here, so
// the program registers no class and making an object fails as on a desktop without the component; tests
// register classes of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

using ComResult = int32_t;
inline constexpr ComResult kComOk = 0;
inline constexpr ComResult kComAlreadyInitialised = 1;
inline constexpr ComResult kComNotInitialised = static_cast<ComResult>(0x800401F0);
inline constexpr ComResult kComClassNotRegistered = static_cast<ComResult>(0x80040154);

inline bool ComSucceeded(ComResult result) { return result >= 0; }

// Enters a single-threaded apartment on the calling thread: kComOk the first time, kComAlreadyInitialised when
// it is in one already. Each success is matched by one UninitialiseComApartment on the same thread.
ComResult InitialiseComApartment();
// Leaves the apartment once; nothing on a thread that is in none.
void UninitialiseComApartment();
// How many initialisations of the calling thread are not yet matched.
int ComApartmentDepth();

// Base of every object the table makes; callers cast to the interface they need.
class ComObject {
public:
    virtual ~ComObject() = default;
};

using ComClassFactory = std::function<std::shared_ptr<ComObject>()>;

// The class that CreateComObject makes for that ProgID; an empty factory removes it.
void RegisterComClass(const std::string& progId, ComClassFactory factory);

// Makes an object of the ProgID's class: kComNotInitialised outside an apartment, kComClassNotRegistered for
// a ProgID without a class. The object is left empty on failure.
ComResult CreateComObject(const std::string& progId, std::shared_ptr<ComObject>& object);

}  // namespace platform
