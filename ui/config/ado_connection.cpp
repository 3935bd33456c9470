/*
 * Enters the apartment before making the object and leaves it last, and the empty pointer left by
 * a failed creation is checked before each use.
 */
#include "ui/config/ado_connection.h"

CAdoConnection::CAdoConnection() {
    platform::InitialiseComApartment();
    std::shared_ptr<platform::ComObject> object;
    if (platform::ComSucceeded(platform::CreateComObject(kProgId, object))) {
        connection = std::dynamic_pointer_cast<AdoConnectionInterface>(object);
    }
}

CAdoConnection::~CAdoConnection() {
    if (connection) {
        Close();
        // The object is released while its apartment still exists.
        connection.reset();
    }
    platform::UninitialiseComApartment();
}

bool CAdoConnection::IsOpen() const {
    long state = 0;
    return connection && platform::ComSucceeded(connection->GetState(state)) &&
           (state & AdoConnectionInterface::kStateOpen) != 0;
}

void CAdoConnection::Close() {
    if (IsOpen()) connection->Close();
}
