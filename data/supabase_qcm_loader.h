#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/backend_client.h"
#include "data/question.h"

namespace qcm {

// Reads the question bank from the backend's qcm_questions table, module by module, into the
// local question format. Every module is queried at most once per loader.
class SupabaseQCMLoader {
  public:
    using ModuleMapping = std::vector<std::pair<std::string, std::vector<std::string>>>;
    // Module display name -> its backend categories; its order is the modules' order.
    static const ModuleMapping MODULE_MAPPING;

    // Loads the .env found by the default search, then makes its own client from
    // SUPABASE_URL and SUPABASE_ANON_KEY; throws std::runtime_error when one is missing.
    SupabaseQCMLoader();
    explicit SupabaseQCMLoader(std::shared_ptr<BackendClient> client);

    std::vector<std::string> get_categories_for_module(const std::string& module_name) const;

    // Throws std::runtime_error on a malformed row (no `question`, an option without `text`...).
    static QuestionList convert_to_local_format(const Json& rows);

    // Never null; an empty list when the module is unknown or failed to load.
    std::shared_ptr<const QuestionList> load_module(const std::string& module_name);

    // Every module of MODULE_MAPPING that has questions, in mapping order. The categories of
    // the modules not yet cached are queried all at once.
    ModuleBank load_all_modules();

    // The first module that failed to load, in loading order, with its error's own text
    // ("Module 01 - Réglementation aérienne: Invalid API key"); empty when none failed.
    const std::string& first_error() const { return first_error_; }
    // The same failure as a candidate reads it, a French sentence without the module's name
    // (french_error_message); empty when none failed.
    const std::string& first_error_message() const { return first_error_message_; }

  private:
    // Rows of one category, or throws.
    using CategoryRows = std::function<Json(std::size_t category_position)>;
    std::shared_ptr<const QuestionList> load_from(const std::string& module_name,
                                                  const std::vector<std::string>& categories,
                                                  const CategoryRows& rows_of);
    std::shared_ptr<const QuestionList> cached(const std::string& module_name) const;

    std::shared_ptr<BackendClient> client_;
    std::map<std::string, std::shared_ptr<const QuestionList>> cache_;
    std::string first_error_;
    std::string first_error_message_;
};

}  // namespace qcm
