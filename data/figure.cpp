#include "data/figure.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "data/local_file.h"

namespace qcm {

namespace {

bool lower_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool digit(char c) {
    return c >= '0' && c <= '9';
}

// What a figure may hold: what the drawing program writes, and nothing that reaches another
// file (image) or multiplies the drawing work (use).
constexpr std::array<std::string_view, 15> drawing_elements = {
    "svg",  "g",        "title",   "desc", "path",  "rect",     "circle", "ellipse",
    "line", "polyline", "polygon", "text", "tspan", "textArea", "tbreak"};

// Whole UTF-8 sequences, no overlong form, no surrogate, nothing above U+10FFFF; and no control
// character XML refuses.
bool valid_utf8_xml_text(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned long code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07u;
        } else {
            return false;
        }
        if (i + length > s.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
            code == 0xFFFE || code == 0xFFFF)
            return false;
        i += length;
    }
    return true;
}

bool xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool name_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}
bool name_char(char c) {
    return name_start(c) || digit(c) || c == '-' || c == '.';
}

// Numbers of a viewBox: "0 0 800 600", "0,0,800.5,6e2". Locale-free.
bool view_box(std::string_view value, double& width, double& height) {
    std::array<double, 4> numbers{};
    std::size_t count = 0;
    const char* p = value.data();
    const char* end = p + value.size();
    while (true) {
        while (p < end && (xml_space(*p) || *p == ',')) ++p;
        if (p == end)
            break;
        if (count == numbers.size())
            return false;
        if (*p == '+')
            ++p;
        const auto [next, error] = std::from_chars(p, end, numbers[count]);
        if (error != std::errc() || next == p)
            return false;
        p = next;
        ++count;
    }
    if (count != numbers.size())
        return false;
    width = numbers[2];
    height = numbers[3];
    return width > 0 && height > 0 && width < 1e7 && height < 1e7;
}

// Far more than a drawing needs; it bounds the check of attributes given twice.
constexpr std::size_t max_attributes = 64;

// One pass over the text, no recursion: the open elements are a stack bounded by the depth.
class SvgScanner {
  public:
    explicit SvgScanner(std::string_view text) : s_(text) {}

    SvgCheck run() {
        if (s_.size() > max_figure_bytes)
            return fail("fichier de plus de " + std::to_string(max_figure_bytes / 1024) + " Kio");
        if (!valid_utf8_xml_text(s_))
            return fail("le texte n'est pas de l'UTF-8 valide pour XML");
        if (s_.substr(0, 3) == "\xEF\xBB\xBF")
            i_ = 3;
        if (s_.compare(i_, 5, "<?xml") == 0 && i_ + 5 < s_.size() && xml_space(s_[i_ + 5])) {
            if (!skip_past("?>"))
                return fail("déclaration XML non terminée");
        }
        if (!misc())
            return result_;
        if (!at("<") || i_ + 1 >= s_.size() || !name_start(s_[i_ + 1]))
            return fail("aucun élément racine");
        while (i_ < s_.size()) {
            if (!step())
                return result_;
            if (root_seen_ && open_.empty())
                break;
        }
        if (!root_seen_ || !open_.empty())
            return fail("fin du fichier avant la fermeture de <" +
                        (open_.empty() ? std::string("svg") : std::string(open_.back())) + ">");
        if (!misc())
            return result_;
        if (i_ != s_.size())
            return fail("contenu après l'élément racine");
        return result_;
    }

  private:
    SvgCheck fail(std::string problem) {
        if (result_.problem.empty())
            result_.problem = std::move(problem);
        return result_;
    }
    bool failed(std::string problem) {
        fail(std::move(problem));
        return false;
    }
    bool at(std::string_view what) const { return s_.compare(i_, what.size(), what) == 0; }
    bool skip_past(std::string_view end) {
        const std::size_t found = s_.find(end, i_);
        if (found == std::string_view::npos)
            return false;
        i_ = found + end.size();
        return true;
    }
    void spaces() {
        while (i_ < s_.size() && xml_space(s_[i_])) ++i_;
    }
    std::string_view name() {
        const std::size_t start = i_;
        if (i_ < s_.size() && name_start(s_[i_])) {
            ++i_;
            while (i_ < s_.size() && name_char(s_[i_])) ++i_;
        }
        return s_.substr(start, i_ - start);
    }

    // Spaces, comments and processing instructions, before and after the root.
    bool misc() {
        while (true) {
            spaces();
            if (at("<!--")) {
                if (!comment())
                    return false;
            } else if (at("<?")) {
                if (!instruction())
                    return false;
            } else if (at("<!DOCTYPE") || at("<!doctype")) {
                return failed("DOCTYPE refusé : une figure ne déclare ni DTD ni entité");
            } else {
                return true;
            }
        }
    }
    bool comment() {
        const std::size_t body = i_ + 4;
        const std::size_t end = s_.find("--", body);
        if (end == std::string_view::npos || end + 2 >= s_.size() || s_[end + 2] != '>')
            return failed("commentaire mal formé");
        i_ = end + 3;
        return true;
    }
    bool instruction() {
        i_ += 2;
        const std::string_view target = name();
        if (target.empty())
            return failed("instruction de traitement sans nom");
        if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
            (target[2] | 0x20) == 'l')
            return failed("déclaration XML ailleurs qu'au début");
        if (!skip_past("?>"))
            return failed("instruction de traitement non terminée");
        return true;
    }
    // "&amp;", "&#233;", "&#xE9;": the five predefined entities and characters only.
    bool reference() {
        const std::size_t semicolon = s_.find(';', i_);
        if (semicolon == std::string_view::npos || semicolon - i_ > 12)
            return failed("« & » sans référence terminée par « ; »");
        const std::string_view ref = s_.substr(i_ + 1, semicolon - i_ - 1);
        i_ = semicolon + 1;
        if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos")
            return true;
        if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            unsigned long code = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
                (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                 (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF)))
                return true;
        }
        return failed("référence « &" + std::string(ref.substr(0, 12)) + "; » inconnue");
    }

    // One piece of the root's content: a tag, a comment, a section or a run of text.
    bool step() {
        if (s_[i_] == '&')
            return reference();
        if (s_[i_] != '<') {
            if (open_.empty())
                return failed("texte hors de l'élément racine");
            const std::size_t next = s_.find_first_of("<&", i_);
            const std::size_t stop = next == std::string_view::npos ? s_.size() : next;
            if (s_.substr(i_, stop - i_).find("]]>") != std::string_view::npos)
                return failed("« ]]> » dans le texte");
            i_ = stop;
            return true;
        }
        if (at("<!--"))
            return comment();
        if (at("<![CDATA[")) {
            if (!skip_past("]]>"))
                return failed("section CDATA non terminée");
            return true;
        }
        if (at("<?"))
            return instruction();
        if (at("</"))
            return end_tag();
        if (at("<!"))
            return failed("déclaration refusée dans une figure");
        return start_tag();
    }

    bool end_tag() {
        i_ += 2;
        const std::string_view closed = name();
        spaces();
        if (closed.empty() || !at(">"))
            return failed("balise fermante mal formée");
        ++i_;
        if (open_.empty() || open_.back() != closed)
            return failed(
                "</" + std::string(closed.substr(0, 40)) + "> ne ferme pas " +
                (open_.empty() ? std::string("d'élément") : "<" + std::string(open_.back()) + ">"));
        open_.pop_back();
        return true;
    }

    bool start_tag() {
        ++i_;
        const std::string_view element = name();
        const bool root = !root_seen_;
        if (root && element != "svg")
            return failed("l'élément racine est <" + std::string(element.substr(0, 40)) +
                          ">, pas <svg>");
        if (!root && element == "svg")
            return failed("<svg> dans <svg>");
        if (std::find(drawing_elements.begin(), drawing_elements.end(), element) ==
            drawing_elements.end())
            return failed("élément <" + std::string(element.substr(0, 40)) +
                          "> refusé : une figure ne tient que des groupes, des tracés, des "
                          "formes et du texte");
        if (++elements_ > max_figure_elements)
            return failed("plus de " + std::to_string(max_figure_elements) + " éléments");
        if (open_.size() + 1 > max_figure_depth)
            return failed("éléments imbriqués sur plus de " + std::to_string(max_figure_depth) +
                          " niveaux");
        root_seen_ = true;
        std::vector<std::string_view> names;
        bool has_view_box = false;
        while (true) {
            const std::size_t before = i_;
            spaces();
            if (i_ >= s_.size())
                return failed("balise <" + std::string(element) + "> non terminée");
            if (at("/>")) {
                i_ += 2;
                break;
            }
            if (at(">")) {
                ++i_;
                open_.push_back(element);
                break;
            }
            if (i_ == before)
                return failed("attributs de <" + std::string(element) + "> mal séparés");
            const std::string_view attribute = name();
            spaces();
            if (attribute.empty() || !at("="))
                return failed("attribut mal formé dans <" + std::string(element) + ">");
            ++i_;
            spaces();
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\''))
                return failed("valeur d'attribut sans guillemets dans <" + std::string(element) +
                              ">");
            const char quote = s_[i_++];
            const std::size_t value_start = i_;
            while (i_ < s_.size() && s_[i_] != quote) {
                if (s_[i_] == '<')
                    return failed("« < » dans une valeur d'attribut");
                if (s_[i_] == '&') {
                    if (!reference())
                        return false;
                    continue;
                }
                ++i_;
            }
            if (i_ >= s_.size())
                return failed("valeur d'attribut non terminée");
            const std::string_view value = s_.substr(value_start, i_ - value_start);
            ++i_;
            if (std::find(names.begin(), names.end(), attribute) != names.end())
                return failed("attribut « " + std::string(attribute.substr(0, 40)) +
                              " » en double");
            names.push_back(attribute);
            if (names.size() > max_attributes)
                return failed("plus de " + std::to_string(max_attributes) + " attributs dans <" +
                              std::string(element) + ">");
            if (root && attribute == "viewBox") {
                if (!view_box(value, result_.width, result_.height))
                    return failed("viewBox « " + std::string(value.substr(0, 60)) +
                                  " » : il faut quatre nombres, largeur et hauteur positives");
                has_view_box = true;
            }
        }
        if (root && !has_view_box)
            return failed("<svg> sans viewBox");
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
    bool root_seen_ = false;
    std::size_t elements_ = 0;
    std::vector<std::string_view> open_;
    SvgCheck result_;
};

}  // namespace

bool is_figure_id(std::string_view id) {
    // "a-01" at least; the two digits end it, each word is one or more of a-z and 0-9.
    if (id.size() < 4 || id.size() > 64)
        return false;
    const std::size_t n = id.size();
    if (!digit(id[n - 1]) || !digit(id[n - 2]) || id[n - 3] != '-')
        return false;
    const std::string_view family = id.substr(0, n - 3);
    if (!(family[0] >= 'a' && family[0] <= 'z'))
        return false;
    bool after_hyphen = false;
    for (const char c : family) {
        if (c == '-') {
            if (after_hyphen)
                return false;
            after_hyphen = true;
        } else if (lower_word_char(c)) {
            after_hyphen = false;
        } else {
            return false;
        }
    }
    return !after_hyphen;
}

SvgCheck check_figure_svg(std::string_view text) {
    return SvgScanner(text).run();
}

std::string printable_figure_id(std::string_view id) {
    std::string out(id.substr(0, 80));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    if (id.size() > 80)
        out += "…";
    return out;
}

FigureFile read_figure(const std::string& folder, const std::string& id) {
    FigureFile figure;
    if (!is_figure_id(id)) {
        figure.problem = "identifiant de figure refusé (attendu : famille-NN, en minuscules)";
        return figure;
    }
    figure.path = folder + "/" + id + ".svg";
    LocalFileText file = read_local_file(figure.path, max_figure_bytes);
    switch (file.state) {
        case LocalFileText::State::missing:
            figure.problem = "fichier introuvable : " + figure.path;
            return figure;
        case LocalFileText::State::read:
            break;
        case LocalFileText::State::too_large:
            figure.problem = figure.path + " : fichier de plus de " +
                             std::to_string(max_figure_bytes / 1024) + " Kio";
            return figure;
        case LocalFileText::State::refused:
        case LocalFileText::State::failed:
            figure.problem = figure.path + " : " + file.reason;
            return figure;
    }
    const SvgCheck check = check_figure_svg(file.text);
    if (!check.ok()) {
        figure.problem = figure.path + " : " + check.problem;
        return figure;
    }
    figure.svg = std::move(file.text);
    figure.width = check.width;
    figure.height = check.height;
    return figure;
}

}  // namespace qcm
