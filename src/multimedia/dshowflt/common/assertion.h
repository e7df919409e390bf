// Assertions that name their source file and line. A failed check is traced; a fatal one then
// ends the process.
#pragma once

void ReportAssertion(const char *Expression, const char *File, int Line);
[[noreturn]] void FatalAssertion(const char *Expression, const char *File, int Line);

#define QM_ASSERT(Expression) ((Expression) ? (void)0 : ReportAssertion(#Expression, __FILE__, __LINE__))
#define QM_ASSERT_FATAL(Expression) ((Expression) ? (void)0 : FatalAssertion(#Expression, __FILE__, __LINE__))
// The same, naming the condition by a fixed text where the message's words are set.
#define QM_ASSERT_TEXT(Expression, Text) ((Expression) ? (void)0 : ReportAssertion(Text, __FILE__, __LINE__))
#define QM_ASSERT_FATAL_TEXT(Expression, Text) ((Expression) ? (void)0 : FatalAssertion(Text, __FILE__, __LINE__))
