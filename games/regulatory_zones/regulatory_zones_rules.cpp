#include "games/regulatory_zones/regulatory_zones_rules.h"

namespace qcm::games {

// The place, the expected answer and the reason agree: an allowed zone names a place where some
// flight is allowed, and says which and under what rule.
const std::vector<RegulatoryZone>& regulatory_zones() {
    static const std::vector<RegulatoryZone> zones{
        // Arrêté "espace" art. 5 1°.
        {"1", "Zone urbaine dense", "Rues d'un centre-ville, vol de loisir", false, "Interdite",
         "En loisir, pas de vol au-dessus de l'espace public en agglomération (arrêté "
         "«\u00a0espace\u00a0», art. 5)"},
        // Arrêté "espace" art. 4 and annex I.
        {"2", "Aérodrome (abords)", "À quelques centaines de mètres des pistes", false, "Interdite",
         "Près des pistes, pas de vol sans accord\u00a0; entre 0,5 et 5\u00a0km d'un petit "
         "aérodrome, à vue sous 50 ou 100\u00a0m (arrêté «\u00a0espace\u00a0», art. 4)"},
        // UAS.OPEN.040(1)-(2).
        {"3", "Espace naturel isolé", "Champs sans habitations ni promeneurs", true, "Autorisée",
         "Vol possible même en A3\u00a0: personne à proximité, à plus de 150\u00a0m de toute "
         "zone habitée (UAS.OPEN.040)"},
        {"4", "Base militaire", "Installation militaire", false, "Interdite",
         "Zone sensible, interdiction stricte"},
        // Out of town, art. 5 1° does not apply; a park is a recreational area (UAS.OPEN.040(2)).
        {"5", "Parc hors agglomération", "Parc avec quelques personnes, hors ville", true,
         "Autorisée",
         "Possible en A1, ou en A2 à 30\u00a0m des personnes\u00a0; pas en A3, un parc étant une "
         "zone de loisirs"},
        // Arrêté "espace" art. 5 1° for the street, UAS.OPEN.040(2) for A3.
        {"6", "Zone résidentielle", "Jardin privé d'un quartier pavillonnaire", true, "Limitée",
         "En A1 au-dessus d'un jardin privé, jamais de la rue en loisir (arrêté "
         "«\u00a0espace\u00a0», art. 5)\u00a0; l'A3 exige 150\u00a0m de distance"},
        {"7", "Prison", "Établissement pénitentiaire", false, "Interdite",
         "Zone sensible, interdiction stricte"},
        // 2019/947 art. 4 (never over an assembly), UAS.OPEN.040(2) (a recreational area).
        {"8", "Stade (sans événement)", "Stade vide, hors agglomération", true, "Autorisée",
         "Possible en A1 ou A2 sans rassemblement de personnes\u00a0; pas en A3, un stade "
         "étant une zone de loisirs"},
        {"9", "Centrale nucléaire", "Installation nucléaire", false, "Interdite",
         "Zone sensible, interdiction stricte"},
        // Arrêté "espace" art. 5 1°: the one exception to the ban over public space in town.
        {"10", "Site de vol autorisé en ville", "Espace public ouvert aux drones par le préfet",
         true, "Autorisée",
         "En agglomération, le vol de loisir au-dessus de l'espace public n'est permis que sur un "
         "site autorisé par le préfet (arrêté «\u00a0espace\u00a0», art. 5)"},
    };
    return zones;
}

RegulatoryZonesRules::RegulatoryZonesRules(std::unique_ptr<RandomSource> random)
    : AnswerBoard(
          regulatory_zones(), [](const RegulatoryZone& zone) { return zone.allowed; },
          default_verdicts(), std::move(random)) {}

std::string RegulatoryZonesRules::progress_text() const {
    return "Question " + score_text(answered_count(), total());
}

}  // namespace qcm::games
