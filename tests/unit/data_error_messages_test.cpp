// The French sentence a candidate reads for a backend or transport failure; the raw text stays
// in what() for the log.
#include <string>

#include <gtest/gtest.h>

#include "data/backend_client.h"
#include "data/curl_backend_client.h"
#include "data/error_messages.h"

namespace {

using qcm::BackendError;
using qcm::french_error_message;

TEST(FrenchErrorMessage, ServerAnswersBecomeFrenchSentences) {
    struct Case {
        long status;
        const char* body;  // as a hosted project or qcm-backend answers
        const char* shown;
    };
    const Case cases[] = {
        // The API gateway's words for a wrong or missing key.
        {401, R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` key."})",
         "Clé d'accès au serveur refusée. Vérifiez SUPABASE_ANON_KEY dans le fichier .env"},
        {401, R"({"message":"No API key found in request","hint":null})",
         "Clé d'accès au serveur manquante. Vérifiez SUPABASE_ANON_KEY dans le fichier .env"},
        // The rate limits, with and without a number of seconds.
        {429,
         R"({"code":429,"error_code":"over_request_rate_limit","msg":"Request rate limit reached"})",
         "Trop de tentatives. Réessayez dans quelques minutes"},
        {429,
         R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"For security purposes, you can only request this after 42 seconds."})",
         "Par sécurité, cette demande ne pourra être refaite que dans 42\u00a0secondes"},
        {429,
         R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"For security purposes, you can only request this after 1 seconds."})",
         "Par sécurité, cette demande ne pourra être refaite que dans 1\u00a0seconde"},
        {429,
         R"({"code":429,"error_code":"over_email_send_rate_limit","msg":"Email rate limit exceeded"})",
         "Trop d'emails envoyés pour le moment. Réessayez plus tard"},
        // Found by its code alone, whatever the words of the server's version.
        {400, R"({"code":"email_address_invalid","message":"Email address \"a@b.c\" is invalid"})",
         "Adresse email invalide"},
        {422,
         R"({"code":422,"error_code":"weak_password","msg":"Password should be at least 8 characters."})",
         "Le mot de passe doit contenir au moins 8\u00a0caractères"},
        {400,
         R"({"code":400,"error_code":"validation_failed","msg":"Password cannot be longer than 72 characters"})",
         "Le mot de passe ne peut pas dépasser 72\u00a0caractères"},
        {401, R"({"code":"PGRST303","message":"JWT expired","details":null,"hint":null})",
         "Votre session a expiré. Reconnectez-vous"},
        {400,
         R"({"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})",
         "Votre session n'est plus valable. Reconnectez-vous"},
        {403, R"({"code":"42501","message":"permission denied for table qcm_sessions"})",
         "Le serveur a refusé l'accès à ces données"},
        {404,
         R"({"code":"PGRST205","message":"Could not find the table 'public.qcm_x' in the schema cache"})",
         "La base du serveur n'est pas à jour pour cette version de l'application"},
        // Words no row knows: the status tells what happened, never the English.
        {418, R"({"msg":"I'm a teapot"})", "Le serveur a refusé la demande (HTTP 418)"},
        {404, R"({"message":"no Route matched with those values"})",
         "Adresse inconnue du serveur (HTTP 404). Vérifiez SUPABASE_URL dans le fichier .env"},
        {503, R"({"message":"name resolution failed"})",
         "Le serveur a rencontré une erreur (HTTP 503). Réessayez plus tard"},
        // Our own French texts stay as they are.
        {500, "<html>Oops</html>",
         "Erreur du serveur (HTTP 500) : réponse illisible, ce n'est pas du JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const BackendError error = qcm::backend_error_from_answer(c.status, c.body);
        EXPECT_EQ(french_error_message(error), c.shown);
    }
}

TEST(FrenchErrorMessage, TransportFailuresKeepTheirSentenceWithoutCurlsWords) {
    const std::string refused = qcm::with_transport_detail(
        "Impossible de joindre le serveur 127.0.0.1:9 : connexion refusée ou hôte injoignable",
        "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server");
    // The raw text keeps curl's words for the log.
    EXPECT_NE(refused.find("Failed to connect"), std::string::npos);
    EXPECT_EQ(french_error_message(BackendError(refused)),
              "Impossible de joindre le serveur 127.0.0.1:9 : connexion refusée ou hôte "
              "injoignable");
    EXPECT_EQ(french_error_message(refused), french_error_message(BackendError(refused)));

    // curl's detail is never read for a row: "rate limit" in it changes nothing.
    const std::string tls = qcm::with_transport_detail(
        "Échec de la connexion sécurisée (TLS) avec h:1", "SSL: rate limit of the peer");
    EXPECT_EQ(french_error_message(BackendError(tls)),
              "Échec de la connexion sécurisée (TLS) avec h:1");
    // Our sentence's own parentheses stay.
    EXPECT_EQ(french_error_message(BackendError(qcm::with_transport_detail(
                  "Échec de la requête vers h:1 (erreur 7 du client HTTP)", ""))),
              "Échec de la requête vers h:1 (erreur 7 du client HTTP)");
}

TEST(FrenchErrorMessage, ATextAloneIsReadByItsWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"Too many requests: Request rate limit reached",
         "Trop de tentatives. Réessayez dans quelques minutes"},
        {"INVALID API KEY",
         "Clé d'accès au serveur refusée. Vérifiez SUPABASE_ANON_KEY dans le "
         "fichier .env"},
        {"For security purposes, you can only request this once every minute",
         "Par sécurité, patientez un moment avant de refaire cette demande"},
        // Without the error's origin, unknown words cannot be told from ours: kept.
        {"Le fichier est illisible", "Le fichier est illisible"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(french_error_message(std::string(text)), shown) << text;
    }
    // A plain exception carries no server words.
    EXPECT_EQ(french_error_message(std::runtime_error("Impossible de lire x")),
              "Impossible de lire x");
}

TEST(FrenchErrorMessage, EverySentenceIsFrenchAndWhole) {
    const auto sentences = qcm::french_error_sentences();
    ASSERT_FALSE(sentences.empty());
    for (const std::string& sentence : sentences) {
        EXPECT_FALSE(sentence.empty());
        EXPECT_EQ(sentence.find('{'), std::string::npos) << sentence;
        EXPECT_NE(sentence.back(), '.') << sentence;  // as the windows' own messages
    }
}

}  // namespace
