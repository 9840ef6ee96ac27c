#pragma once

#include <exception>
#include <string>

#include "data/backend_client.h"

// The French messages the sign-in windows show for a backend error. No Qt here, so the
// tables are unit-tested alone.
namespace qcm {

// The login window's message for a failed sign-in, without its "✗ " prefix. The tests on the
// error's text are case-sensitive, as hosted projects spell these messages in one way; any other
// failure reads "Erreur: " and its French sentence (french_error_message).
std::string login_error_message(const std::exception& failure);

// The registration window's message for a failed sign-up, without its "✗ " prefix. The tests
// ignore case; any other failure reads "Erreur: " and its French sentence.
std::string registration_error_message(const std::exception& failure);

// A sign-up answered with a user that has an empty list of identities: with e-mail confirmation
// on, a hosted project answers so for an address that already has a confirmed account (no
// account is made, no mail sent), so as not to tell who has one.
bool is_existing_account(const AuthUser& user);

}  // namespace qcm
