#include <cstdio>

#include "app/TerminalQuestions.h"
#include "platform/app/Application.h"
#include "platform/base/ResourceModule.h"
#include "ui/Resources.h"

int main(int argc, char** argv) {
    // Answered before the toolkit starts or the single copy is claimed: a terminal user asking
    // for help neither meets a window nor keeps a running copy from being refused.
    const TerminalQuestion question = FindTerminalQuestion(argc, argv);
    if (question != TerminalQuestion::None) return Answer(question, stdout);
    SetResourceModule(&TarnwickResources());
    return RunApplication(argc, argv);
}
