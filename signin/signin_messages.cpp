#include "signin/signin_messages.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "data/error_messages.h"

namespace qcm {

namespace {

struct Case {
    std::vector<std::string> substrings;  // any of them selects the message
    std::string message;
};

std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string first_match(const std::vector<Case>& table, const std::string& haystack,
                        const std::exception& failure) {
    for (const Case& row : table) {
        for (const std::string& needle : row.substrings) {
            if (haystack.find(needle) != std::string::npos) {
                return row.message;
            }
        }
    }
    return "Erreur: " + french_error_message(failure);
}

}  // namespace

std::string login_error_message(const std::exception& failure) {
    static const std::vector<Case> table = {
        {{"Invalid login credentials", "invalid_grant"}, "Email ou mot de passe incorrect"},
        {{"Email not confirmed"}, "Veuillez confirmer votre email"},
        {{"Too many requests"}, "Trop de tentatives. Réessayez dans quelques minutes"},
    };
    return first_match(table, failure.what(), failure);
}

std::string registration_error_message(const std::exception& failure) {
    static const std::vector<Case> table = {
        {{"already registered"}, "Cet email est déjà utilisé"},
        // A hosted project and qcm-backend say "Unable to validate email address: invalid
        // format"; the shorter form alone would leave that English text on screen.
        {{"invalid email", "unable to validate email address"}, "Email invalide"},
    };
    return first_match(table, ascii_lower(failure.what()), failure);
}

bool is_existing_account(const AuthUser& user) {
    const auto identities = user.raw.find("identities");
    return identities != user.raw.end() && identities->is_array() && identities->empty();
}

}  // namespace qcm
