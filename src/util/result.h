// Propagation macros for std::expected: return the error early, or bind the value.
#pragma once

#include <expected>
#include <utility>

// Internal: unique local names, so that two uses in one scope do not collide.
#define MQ_RESULT_CONCAT_INNER(a, b) a##b
#define MQ_RESULT_CONCAT(a, b) MQ_RESULT_CONCAT_INNER(a, b)

// MQ_TRY(expr): evaluates `expr` (a std::expected<T, E>); when it holds an error, returns
// std::unexpected with that error from the enclosing function. The enclosing function's error type
// must be constructible from E. The value, if any, is dropped.
#define MQ_TRY(expr)                                                         \
  do {                                                                       \
    auto&& mq_try_result_ = (expr);                                          \
    if (!mq_try_result_.has_value()) {                                       \
      return std::unexpected(std::move(mq_try_result_).error());             \
    }                                                                        \
  } while (false)

// MQ_ASSIGN_OR_RETURN(lhs, expr): evaluates `expr` (a std::expected<T, E>); when it holds an
// error, returns it from the enclosing function as with MQ_TRY; otherwise moves the value into
// `lhs`, which may be a declaration (`auto text`, `const Config config`) or an existing variable.
#define MQ_ASSIGN_OR_RETURN(lhs, expr) \
  MQ_ASSIGN_OR_RETURN_IMPL(MQ_RESULT_CONCAT(mq_assign_result_, __LINE__), lhs, expr)

#define MQ_ASSIGN_OR_RETURN_IMPL(temporary, lhs, expr)            \
  auto&& temporary = (expr);                                      \
  if (!temporary.has_value()) {                                   \
    return std::unexpected(std::move(temporary).error());         \
  }                                                               \
  lhs = std::move(temporary).value()
