#pragma once
// Hands a failing status up unchanged, as the player's parsing and executing functions do at every step.

#include "platform/stapl/PlayerStatus.h"

#define QV_STAPL_TRY(expr)                                                        \
  do {                                                                            \
    if (const ::qv::stapl::PlayerStatus qvStaplStatus = (expr);                   \
        qvStaplStatus != ::qv::stapl::kPlayerOk) {                                \
      return qvStaplStatus;                                                       \
    }                                                                             \
  } while (0)
