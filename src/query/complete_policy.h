#pragma once
// What the complete library adds to its queries.

// Under the current context, after the pass its queries run: every entry
// still empty looked up once, whatever the context offers. Returns how many
// slots it filled; 0 without a context, when the context was looked up
// everything already, or when the call is nested in its thread's query.
unsigned LookUpEveryFunction() noexcept;
