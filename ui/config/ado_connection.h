// The main window's database connection. It is made with the main window and never opened: the player shows no
// account or user-log lists. Where the data-access component is not installed (always, here) the connection
// pointer stays empty and the object only enters and leaves the thread's apartment.
#pragma once

#include <memory>

#include "platform/core/com_objects.h"

// The connection interface of the data-access component's connection class.
class AdoConnectionInterface : public platform::ComObject {
public:
    static constexpr long kStateOpen = 1;
    virtual platform::ComResult GetState(long& state) = 0;
    virtual platform::ComResult Close() = 0;
};

class CAdoConnection {
public:
    static constexpr const char* kProgId = "ADODB.Connection";

    // Enters a single-threaded apartment on the calling thread and makes the connection object; a failure leaves
    // the pointer empty and is not reported.
    CAdoConnection();
    // Closes an open connection and lets it go, then leaves the apartment.
    virtual ~CAdoConnection();
    CAdoConnection(const CAdoConnection&) = delete;
    CAdoConnection& operator=(const CAdoConnection&) = delete;

    // True when there is a connection and its state has the open bit; an error counts as closed.
    bool IsOpen() const;
    // Closes an open connection; an error is ignored.
    void Close();

    std::shared_ptr<AdoConnectionInterface> connection;  // empty when the object could not be made
};
