#include "data/backend_client.h"

namespace qcm {

bool function_not_found(const BackendError& error) {
    return error.status() == 404 && (error.code() == "PGRST202" || error.code() == "42883");
}

Json BackendClient::remove(const std::string& table, const EqFilters& /*filters*/) {
    throw BackendError("suppression impossible dans " + table + " avec ce client");
}

Json page_of(Json rows, const std::optional<Page>& page) {
    if (!page || !rows.is_array())
        return rows;
    Json kept = Json::array();
    for (std::size_t i = page->offset; i < rows.size() && kept.size() < page->limit; ++i)
        kept.push_back(std::move(rows[i]));
    return kept;
}

std::vector<SelectOutcome> BackendClient::select_concurrently(
    const std::vector<SelectQuery>& queries) {
    std::vector<SelectOutcome> outcomes(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
        try {
            outcomes[i].rows = page_of(
                select(queries[i].table, queries[i].filters, queries[i].order), queries[i].page);
        } catch (const BackendError& error) {
            outcomes[i].error = error;
        }
    }
    return outcomes;
}

}  // namespace qcm
