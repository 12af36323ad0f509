#pragma once

// The history's schema is made in steps, one per version: a step takes a database from its
// version to the next, as a list of SQL statements with the dialect's words put in (%ID%,
// %BYTES%; history_store.cpp). The history itself makes the first step (the events and their
// tables); each part of the program that keeps tables of its own in the history declares the
// steps that make them beside its code, and the store runs every declared step in version
// order. The versions count the steps of every part together, so every program that opens a
// history links every part's steps (their object files come with the history library).

#include <vector>

namespace tevra {

struct SchemaStep {
    int fromVersion = 0;  // takes a database from this version to the next
    std::vector<const char*> statements;
};

// Declares a part's `steps`; true, so that a part can declare them in the initialiser of a
// constant of its own.
bool declareSchemaSteps(std::vector<SchemaStep> steps);

// Every step declared so far, in no particular order.
const std::vector<SchemaStep>& declaredSchemaSteps();

}  // namespace tevra
