/*
 * An unset variable is told from an empty one: it leaves previous_ without a value, and the
 * destructor then removes the name again.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>
#include <ctime>

namespace testsupport {

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    setenv(name_.c_str(), value.c_str(), 1);
    tzset();
}

ScopedEnv::~ScopedEnv() {
    if (previous_) setenv(name_.c_str(), previous_->c_str(), 1);
    else unsetenv(name_.c_str());
    tzset();
}

}  // namespace testsupport
