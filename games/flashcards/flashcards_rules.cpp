#include "games/flashcards/flashcards_rules.h"

#include <algorithm>

namespace qcm::games {

// Each answer rests on a rule it names, or on a definition of the regulation. The texts keep a
// no-break space before "?", "!", ":" and ";" and between a number and its unit, as the bank
// does, so that no line starts with one of them.
std::vector<Flashcard> get_default_flashcards() {
    const std::string categories = "Catégories";
    const std::string rules = "Réglementation";
    return {
        // A1 takes C0 (under 250 g) and C1 (under 900 g): UAS.OPEN.020(5), 2019/945 parts 1-2.
        {"Quelle masse maximale en sous-catégorie A1\u00a0?",
         "Moins de 900\u00a0g (classe C1)\u00a0; moins de 250\u00a0g pour un C0", categories},
        // UAS.OPEN.030(1).
        {"Distance minimale avec les personnes en A2\u00a0?",
         "30\u00a0m des personnes non impliquées, 5\u00a0m en mode basse vitesse", categories},
        // UAS.OPEN.040(2).
        {"Distance minimale avec les zones résidentielles en A3\u00a0?",
         "150\u00a0m, comme des zones commerciales, industrielles ou de loisirs", categories},
        // The DGAC's online training and test (ecologie.gouv.fr, "formation catégorie ouverte").
        {"La formation A1/A3 est-elle gratuite\u00a0?", "Oui, elle est gratuite en ligne",
         "Formation"},
        // A2 flies C2 drones: UAS.OPEN.030, 2019/945 part 3.
        {"Masse maximale en sous-catégorie A2\u00a0?", "Moins de 4\u00a0kg (drone de classe C2)",
         categories},
        // The open category's limit, and A3's: 2019/947 art. 4, UAS.OPEN.040.
        {"Masse maximale en sous-catégorie A3\u00a0?", "Moins de 25\u00a0kg", categories},
        // A standard scenario is flown on a declaration, not under an authorisation:
        // 2019/947 art. 5(5), UAS.SPEC.020.
        {"Qu'est-ce qu'un STS\u00a0?",
         "Scénario standard européen de la catégorie spécifique, sur déclaration", rules},
        // No mountain exception: the height counts from the closest point of the surface;
        // UAS.OPEN.010(2)-(3).
        {"Hauteur maximale de vol en catégorie ouverte\u00a0?",
         "120\u00a0m du point le plus proche de la surface\u00a0; 15\u00a0m de plus au-dessus "
         "d'un obstacle de plus de 105\u00a0m, à moins de 50\u00a0m de lui et si son "
         "responsable le demande",
         rules},
        // Arrêté "espace" of 3 December 2020, art. 3 3° (the ban) and art. 9 (waivers).
        {"Peut-on voler de nuit en catégorie ouverte\u00a0?",
         "Non, pas en France, sauf dérogation du préfet (arrêté «\u00a0espace\u00a0», art. 3 "
         "et 9)",
         rules},
        {"Que signifie VLOS\u00a0?", "Visual Line Of Sight - Vol à vue directe", "Terminologie"},
        // 2019/947 art. 14(5): the operator registers, once, not each drone; a toy under
        // Directive 2009/48/EC is not counted for its camera.
        {"Quand l'exploitant doit-il s'enregistrer\u00a0?",
         "Dès 250\u00a0g, au-delà de 80\u00a0J à l'impact ou avec une caméra (sauf jouet), sur "
         "AlphaTango (règlement d'exécution (UE) 2019/947, art. 14)",
         "Obligations"},
        // Reg. 376/2014 art. 4; 2019/947 art. 19(2).
        {"Que faire en cas d'incident\u00a0?",
         "Le notifier sous 72\u00a0h s'il y a un blessé grave ou un mort, ou un aéronef habité "
         "en cause (règlement (UE) n°\u00a0376/2014)",
         "Sécurité"},
        // Arrêté "espace" art. 5 1°, as rewritten on 23 December 2025.
        {"Peut-on voler en agglomération\u00a0?",
         "En loisir, jamais au-dessus de l'espace public, sauf site autorisé par le préfet "
         "(arrêté «\u00a0espace\u00a0», art. 5)",
         "Zones"},
        // Arrêté "espace" art. 4 and annex I, for a runway under 1,200 m without instrument
        // procedures.
        {"Près d'un petit aérodrome, où peut-on voler\u00a0?",
         "Librement au-delà de 5\u00a0km\u00a0; entre 0,5 et 5\u00a0km, à vue, sous 50 ou "
         "100\u00a0m selon le secteur (arrêté «\u00a0espace\u00a0», art. 4)",
         "Zones"},
        // 2019/945: the CE marking with the class identification label.
        {"Qu'est-ce que le marquage CE\u00a0?",
         "Marquage de conformité UE, avec étiquette de classe C0 à C6 (règlement délégué (UE) "
         "2019/945)",
         "Équipement"},
        // A requirement on the drone's class (2019/945 parts 1-2), not a rule of flight.
        {"Vitesse maximale d'un drone de classe C0 ou C1\u00a0?",
         "19\u00a0m/s, environ 68\u00a0km/h\u00a0: une exigence de classe (règlement délégué "
         "(UE) 2019/945)",
         categories},
        // UAS.OPEN.020(1)-(2).
        {"Peut-on voler au-dessus de personnes en A1\u00a0?",
         "Avec un C0 ou moins de 250\u00a0g, oui, jamais un rassemblement\u00a0; avec un C1, on "
         "prévoit de n'en survoler aucune",
         categories},
        // 2019/947 art. 9, which lets a State lower the age (France set 14) and needs none for a
        // toy C0, a private build under 250 g, or under direct supervision.
        {"Quel âge minimum pour piloter en catégorie ouverte\u00a0?",
         "14\u00a0ans en France, 16\u00a0ans par défaut dans l'UE\u00a0; aucun pour un jouet ou "
         "sous supervision directe (règlement d'exécution (UE) 2019/947, art. 9)",
         "Obligations"},
        // 2019/947 art. 2.
        {"Qu'est-ce qu'un rassemblement de personnes\u00a0?",
         "Un groupe si dense que les personnes ne peuvent pas s'en écarter (règlement d'exécution "
         "(UE) 2019/947, art. 2)",
         "Terminologie"},
        // The conditions of STS-01, added to 2019/947 by Regulation 2020/639.
        {"Peut-on piloter en STS-01 depuis un véhicule en mouvement\u00a0?",
         "Non, le scénario STS-01 l'exclut (règlement d'exécution (UE) 2020/639)", rules},
    };
}

int rounded_percentage(int part, int whole) {
    if (whole <= 0) {
        return 0;
    }
    const long long scaled = static_cast<long long>(part) * 100;
    long long quotient = scaled / whole;
    const long long twice_rest = 2 * (scaled % whole);
    if (twice_rest > whole || (twice_rest == whole && quotient % 2 == 1)) {
        ++quotient;
    }
    return static_cast<int>(quotient);
}

void FlashcardsDeck::deal(std::vector<Flashcard> cards, RandomSource& random) {
    shuffle(cards, random);
    shuffled_cards = std::move(cards);
    current_card_index = 0;
    show_answer = false;
    known_cards.clear();
    unknown_cards.clear();
}

void FlashcardsDeck::reset_game(RandomSource& random) {
    deal(flashcards, random);
}

bool FlashcardsDeck::review_unknown(RandomSource& random) {
    if (unknown_cards.empty()) {
        return false;
    }
    deal(unknown_cards, random);
    return true;
}

bool FlashcardsDeck::flip_card() {
    if (on_summary()) {
        return false;
    }
    show_answer = !show_answer;
    return true;
}

bool FlashcardsDeck::mark_card(bool known) {
    if (on_summary()) {
        return false;
    }
    (known ? known_cards : unknown_cards).push_back(shuffled_cards[current_card_index]);
    ++current_card_index;
    show_answer = false;
    return true;
}

std::size_t FlashcardsDeck::shown_position() const {
    if (shuffled_cards.empty()) {
        return 0;
    }
    return std::min(current_card_index, shuffled_cards.size() - 1);
}

double FlashcardsDeck::percentage() const {
    return shuffled_cards.empty() ? 0.0 : known_count() * 100.0 / pass_size();
}

}  // namespace qcm::games
