// The exception the format library throws for bad input, carrying a message meant for the user.
#pragma once

#include <stdexcept>

namespace format {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace format
