#pragma once

// QScintilla's headers use Qt's plain keywords (slots, signals), which this program turns off;
// include them only through this file.
#define slots Q_SLOTS
#define signals Q_SIGNALS
#include <Qsci/qscidocument.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>
#undef slots
#undef signals
