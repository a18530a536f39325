#pragma once

#include "platform/Application.h"

#include <memory>

// Opens a reading window the one way every reading opens: created with the
// application as owner, its reference set before it shows (the window reaches
// itself through it), shown modally, and on the way out, also when creating
// or showing fails, destroyed and its reference cleared. An error goes on to
// the caller's handler guard and so to the standard error box.
template <class F>
void OpenReading(F *&reference)
{
    std::unique_ptr<F> form;
    struct Finally {
        std::unique_ptr<F> &form;
        F *&reference;
        ~Finally()
        {
            form.reset();
            reference = nullptr;
        }
    } finally{form, reference};
    form = CreateForm<F>();
    reference = form.get();
    form->ShowModal();
}
