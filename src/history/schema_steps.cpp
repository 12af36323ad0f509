#include "history/schema_steps.h"

namespace tevra {

namespace {

// Filled while the program starts, by the constants of the parts that declare steps.
std::vector<SchemaStep>& declared() {
    static std::vector<SchemaStep> steps;
    return steps;
}

}  // namespace

bool declareSchemaSteps(std::vector<SchemaStep> steps) {
    for (SchemaStep& s : steps) declared().push_back(std::move(s));
    return true;
}

const std::vector<SchemaStep>& declaredSchemaSteps() {
    return declared();
}

}  // namespace tevra
