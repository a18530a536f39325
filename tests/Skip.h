#pragma once

// A case this machine cannot run (not root, a help file installed where the
// program would find it) skips; CI's machine has all a case needs, so there
// it fails instead, and nothing goes untested unseen.

#include <QTest>

#define SKIP_OUTSIDE_CI(reason)                                  \
    do {                                                         \
        if (qEnvironmentVariableIsSet("CI"))                     \
            QFAIL("in CI nothing may be skipped: " reason);      \
        QSKIP(reason);                                           \
    } while (false)
