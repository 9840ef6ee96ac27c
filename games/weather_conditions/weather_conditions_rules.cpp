#include "games/weather_conditions/weather_conditions_rules.h"

namespace qcm::games {

namespace {

using Conditions = std::vector<std::pair<std::string, std::string>>;

Conditions five(const char* wind, const char* visibility, const char* ceiling,
                const char* precipitation, const char* temperature) {
    return {{"Vent", wind},
            {"Visibilité", visibility},
            {"Plafond nuageux", ceiling},
            {"Précipitations", precipitation},
            {"Température", temperature}};
}

Conditions six(Conditions conditions, const char* name, const char* value) {
    conditions.emplace_back(name, value);
    return conditions;
}

}  // namespace

// "✗ Vol interdit" is the decision of a careful pilot: where it rests on a rule, the reason names
// it; where on the drone's limits, the reason says that they are the manufacturer's.
const std::vector<WeatherScenario>& weather_scenarios() {
    static const std::vector<WeatherScenario> scenarios{
        {"1", "Journée ensoleillée",
         five("10\u00a0km/h", "10\u00a0km", "3\u00a0000\u00a0m", "Aucune", "22\u00a0°C"), true,
         "Conditions idéales pour le vol"},
        {"2", "Vent fort",
         five("60\u00a0km/h avec rafales à 80\u00a0km/h", "8\u00a0km", "2\u00a0000\u00a0m",
              "Aucune", "18\u00a0°C"),
         false, "Vent trop fort, risque de perte de contrôle"},
        // The open category flies in sight only (2019/947 art. 4).
        {"3", "Brouillard dense",
         five("5\u00a0km/h", "200\u00a0m", "100\u00a0m", "Bruine légère", "12\u00a0°C"), false,
         "Visibilité insuffisante\u00a0: impossible de garder le drone à vue (VLOS)"},
        {"4", "Orage approchant",
         six(five("35\u00a0km/h", "5\u00a0km", "800\u00a0m", "Pluie modérée", "16\u00a0°C"),
             "Foudre", "Détectée à 15\u00a0km"),
         false, "Orage dangereux, risque de foudre et vent fort"},
        {"5", "Légère brise",
         five("15\u00a0km/h", "12\u00a0km", "4\u00a0000\u00a0m", "Aucune", "20\u00a0°C"), true,
         "Bonnes conditions, vent gérable"},
        {"6", "Pluie intense",
         five("25\u00a0km/h", "3\u00a0km", "600\u00a0m", "Pluie forte", "14\u00a0°C"), false,
         "Pluie forte, risque pour l'électronique et visibilité réduite"},
        // No rule sets a temperature: most drones are rated for 0 °C or -10 °C at the lowest.
        {"7", "Grand froid",
         five("20\u00a0km/h", "15\u00a0km", "5\u00a0000\u00a0m", "Aucune", "−15\u00a0°C"), false,
         "Sous la limite de la plupart des constructeurs (souvent 0 ou −10\u00a0°C, voir la "
         "notice), non de la loi\u00a0: la batterie se vide très vite"},
        {"8", "Temps nuageux",
         five("18\u00a0km/h", "9\u00a0km", "1\u00a0500\u00a0m", "Aucune", "16\u00a0°C"), true,
         "Conditions acceptables malgré les nuages"},
        // Most drones are rated for 40 °C at the highest.
        {"9", "Forte chaleur",
         five("12\u00a0km/h", "6\u00a0km (brume de chaleur)", "4\u00a0500\u00a0m", "Aucune",
              "38\u00a0°C"),
         false,
         "Au bord de la limite de la plupart des constructeurs (souvent 40\u00a0°C, voir la "
         "notice), non de la loi\u00a0: surchauffe, et la brume réduit la visibilité"},
        // Arrêté "espace" art. 3 3°: no flight at night in the open category in France.
        {"10", "Fin de journée claire",
         six(five("8\u00a0km/h", "11\u00a0km", "3\u00a0500\u00a0m", "Aucune", "19\u00a0°C"),
             "Heure", "18\u00a0h\u00a030 (30\u00a0min avant le coucher du soleil)"),
         true,
         "Conditions bonnes, et il fait encore jour\u00a0: le vol de nuit est interdit "
         "(arrêté «\u00a0espace\u00a0», art. 3)"},
    };
    return scenarios;
}

const VerdictTexts& weather_verdicts() {
    static const VerdictTexts texts{"Expert météo\u00a0!", "Très bien\u00a0!", "Pas mal\u00a0!",
                                    "À améliorer\u00a0!"};
    return texts;
}

WeatherConditionsRules::WeatherConditionsRules(std::unique_ptr<RandomSource> random)
    : AnswerBoard(
          weather_scenarios(), [](const WeatherScenario& scenario) { return scenario.safe; },
          weather_verdicts(), std::move(random)) {}

std::string WeatherConditionsRules::progress_text() const {
    return "Scénario " + score_text(answered_count(), total());
}

}  // namespace qcm::games
