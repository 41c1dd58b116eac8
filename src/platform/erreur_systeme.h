// The reason a system call failed, as the user reads it in a message.
#pragma once

#include <string>
#include <system_error>

namespace kalvor::plateforme {

// A French sentence for the errno values a user meets (a full disk, a
// refused access, a read-only drive, a port already taken...); any other
// value gives the system's own text after "erreur système <n>".
[[nodiscard]] std::string texteErreurSysteme(int code);

// The same for an error the standard library reports. On Windows a system
// code gives the system's own sentence, in the language of the user's
// Windows.
[[nodiscard]] std::string texteErreur(const std::error_code &erreur);

} // namespace kalvor::plateforme
