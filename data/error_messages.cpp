#include "data/error_messages.h"

#include <algorithm>
#include <cctype>

#include "data/backend_client.h"

namespace qcm {

namespace {

// The HTTP library's detail follows this mark in a transport failure's text.
const std::string detail_mark = " (curl : ";

struct Row {
    std::vector<const char*> codes;      // the error's code, exactly (auth error_code, REST code)
    std::vector<const char*> fragments;  // words of the message, in lower case
    // "{n}" stands for the first number of the message and "{s}" for its plural mark (a no-break
    // space keeps the number with its unit); a message without a number gets `plain` instead.
    const char* message;
    const char* plain = nullptr;
};

// First matching row wins: the more precise words come before the wider ones.
const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
        // Sign-in and sign-up.
        {{"invalid_credentials"},
         {"invalid login credentials"},
         "Identifiants de connexion invalides"},
        {{"email_not_confirmed"},
         {"email not confirmed"},
         "Adresse email non confirmée. Ouvrez le lien reçu par email"},
        {{"user_already_exists", "email_exists"},
         {"already registered"},
         "Cet email est déjà utilisé"},
        {{"email_address_invalid"},
         {"unable to validate email address", "invalid email"},
         "Adresse email invalide"},
        {{"email_address_not_authorized"},
         {"email address not authorized"},
         "Le serveur refuse d'envoyer un email à cette adresse"},
        {{},
         {"should contain at least one character of each"},
         "Mot de passe trop simple. Mêlez minuscules, majuscules, chiffres et symboles"},
        {{},
         {"known to be weak"},
         "Mot de passe trop courant, facile à deviner. Choisissez-en un autre"},
        {{"weak_password"},
         {"password should be at least"},
         "Le mot de passe doit contenir au moins {n}\u00a0caractère{s}",
         "Mot de passe trop faible. Choisissez-en un plus long"},
        {{},
         {"password cannot be longer than"},
         "Le mot de passe ne peut pas dépasser {n}\u00a0caractère{s}",
         "Mot de passe trop long"},
        {{"same_password"},
         {"different from the old password"},
         "Le nouveau mot de passe doit être différent de l'ancien"},
        {{"signup_disabled", "email_provider_disabled"},
         {"signups not allowed", "signups are disabled"},
         "Les inscriptions sont fermées sur ce serveur"},
        {{},
         {"anonymous sign-ins are disabled", "missing email or phone"},
         "Veuillez saisir votre adresse email et votre mot de passe"},
        {{"user_metadata_too_large"},
         {"user metadata is too large"},
         "Nom trop long pour le serveur. Raccourcissez-le"},
        // Limits.
        {{},
         {"for security purposes"},
         "Par sécurité, cette demande ne pourra être refaite que dans {n}\u00a0seconde{s}",
         "Par sécurité, patientez un moment avant de refaire cette demande"},
        {{"over_email_send_rate_limit"},
         {"email rate limit exceeded"},
         "Trop d'emails envoyés pour le moment. Réessayez plus tard"},
        {{"over_request_rate_limit"},
         {"too many requests", "rate limit"},
         "Trop de tentatives. Réessayez dans quelques minutes"},
        {{},
         {"too many connections"},
         "Le serveur est surchargé. Réessayez dans quelques instants"},
        // The signed-in session.
        {{"refresh_token_not_found", "refresh_token_already_used", "session_not_found",
          "session_expired"},
         {"invalid refresh token"},
         "Votre session n'est plus valable. Reconnectez-vous"},
        {{"PGRST303"},
         {"jwt expired", "token is expired"},
         "Votre session a expiré. Reconnectez-vous"},
        {{"no_authorization"},
         {"requires a valid bearer token", "authorization header is not a bearer token"},
         "Vous n'êtes pas connecté. Reconnectez-vous"},
        {{"user_not_found"},
         {"user from sub claim in jwt does not exist", "user not found"},
         "Ce compte n'existe plus sur le serveur"},
        {{"bad_jwt", "PGRST301", "PGRST302"},
         {"jwserror", "invalid jwt", "jwt role or subject", "jwt claim", "jwt is too long"},
         "Le serveur a refusé le jeton de session. Reconnectez-vous"},
        // The project's keys (the API gateway's words).
        {{},
         {"invalid api key"},
         "Clé d'accès au serveur refusée. Vérifiez SUPABASE_ANON_KEY dans le fichier .env"},
        {{},
         {"no api key found"},
         "Clé d'accès au serveur manquante. Vérifiez SUPABASE_ANON_KEY dans le fichier .env"},
        // The REST interface.
        {{"42501"},
         {"row-level security", "permission denied"},
         "Le serveur a refusé l'accès à ces données"},
        {{"23505"}, {"duplicate key value"}, "Ces données existent déjà sur le serveur"},
        {{"PGRST205", "42P01", "PGRST204", "42703", "PGRST202", "42883"},
         {"could not find the table", "could not find the function", "schema cache"},
         "La base du serveur n'est pas à jour pour cette version de l'application"},
        {{"PGRST100", "PGRST102", "bad_json"},
         {"failed to parse", "empty or invalid json", "could not parse request body"},
         "Le serveur n'a pas compris la demande de l'application"},
        {{},
         {"payload too large", "too large", "too long"},
         "Demande trop volumineuse pour le serveur"},
        {{"request_timeout"},
         {"request timeout"},
         "Le serveur a mis trop de temps à traiter la demande. Réessayez"},
        // The server's own failures.
        {{}, {"database error"}, "Erreur de la base de données du serveur. Réessayez plus tard"},
        {{}, {"error sending"}, "Le serveur n'a pas pu envoyer l'email. Réessayez plus tard"},
        {{"unexpected_failure"},
         {"internal server error"},
         "Erreur interne du serveur. Réessayez plus tard"},
        {{},
         {"service unavailable", "upstream", "bad gateway"},
         "Le serveur est momentanément indisponible. Réessayez plus tard"},
    };
    return rows;
}

std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The first whole number of the text, when it has one of a sensible size.
bool first_number(const std::string& text, std::string& number) {
    const auto start = text.find_first_of("0123456789");
    if (start == std::string::npos)
        return false;
    const auto end = text.find_first_not_of("0123456789", start);
    number = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return number.size() <= 9;
}

std::string worded(const Row& row, const std::string& text) {
    std::string message = row.message;
    if (message.find("{n}") == std::string::npos)
        return message;
    std::string number;
    if (!first_number(text, number))
        return row.plain != nullptr ? row.plain : message;
    replace_all(message, "{n}", number);
    replace_all(message, "{s}", std::stol(number) > 1 ? "s" : "");
    return message;
}

const Row* matching_row(const std::string& text, const std::string& code) {
    const std::string lower = ascii_lower(text);
    for (const Row& row : table()) {
        const bool by_code = !code.empty() && std::any_of(row.codes.begin(), row.codes.end(),
                                                          [&](const char* c) { return code == c; });
        const bool by_words = std::any_of(
            row.fragments.begin(), row.fragments.end(),
            [&](const char* fragment) { return lower.find(fragment) != std::string::npos; });
        if (by_code || by_words)
            return &row;
    }
    return nullptr;
}

std::string without_transport_detail(const std::string& text) {
    const auto at = text.find(detail_mark);
    return at == std::string::npos ? text : text.substr(0, at);
}

// Words of the server that no row knows: what the status tells.
std::string by_status(long status) {
    const std::string http = " (HTTP " + std::to_string(status) + ")";
    if (status == 404)
        return "Adresse inconnue du serveur" + http +
               ". Vérifiez SUPABASE_URL dans le fichier .env";
    if (status >= 500)
        return "Le serveur a rencontré une erreur" + http + ". Réessayez plus tard";
    return "Le serveur a refusé la demande" + http;
}

}  // namespace

std::string french_error_message(const std::exception& failure) {
    const auto* backend = dynamic_cast<const BackendError*>(&failure);
    // The HTTP library's detail is English of its own: never read for a row.
    const std::string text = without_transport_detail(failure.what());
    if (const Row* row = matching_row(text, backend != nullptr ? backend->code() : std::string()))
        return worded(*row, text);
    if (backend != nullptr && backend->server_message())
        return by_status(backend->status());
    return text;
}

std::string french_error_message(const std::string& error) {
    const std::string text = without_transport_detail(error);
    if (const Row* row = matching_row(text, std::string()))
        return worded(*row, text);
    return text;
}

std::string with_transport_detail(const std::string& sentence, const std::string& detail) {
    if (detail.empty())
        return sentence;
    return sentence + detail_mark + detail + ")";
}

std::vector<std::string> french_error_sentences() {
    std::vector<std::string> sentences;
    for (const Row& row : table()) {
        sentences.push_back(worded(row, "999999999"));
        if (row.plain != nullptr)
            sentences.emplace_back(row.plain);
    }
    for (long status : {404L, 503L, 400L}) sentences.push_back(by_status(status));
    return sentences;
}

}  // namespace qcm
