/*
 * Declares a nested set of records: IndiInfoRaw holds items, an item holds parameters and results,
 * and a result holds colour groups. Element types come before the records that list them, since
 * the array accessors need the complete type. The macro arguments are the JSON keys themselves,
 * case included, so renaming one changes the stored format.
 */
#pragma once

#include "jsonbinding/vornjsonkeys.h"

// JSON form of the indicator definitions, as the user copy stores them.

class IndiResultColorGroupRaw : public VornJsonObject
{
    VORN_JSON_RECORD(IndiResultColorGroupRaw)
    VORN_JSON_TEXT(color)
    VORN_JSON_NUMBER(AlphaF)
};

class IndiResultRaw : public VornJsonObject
{
    // The JSON type has to match the macro: isVisible reads a JSON true as 0, and bShowName reads
    // a JSON 1 as false.
    VORN_JSON_RECORD(IndiResultRaw)
    VORN_JSON_TEXT(screenname)
    VORN_JSON_TEXT(dsc)
    VORN_JSON_TEXT(icon)
    VORN_JSON_TEXT(color)
    VORN_JSON_BOOL(bShowName)
    VORN_JSON_INT(isVisible)
    VORN_JSON_INT(drawType)
    VORN_JSON_INT(linewidth)
    VORN_JSON_ARRAY(IndiResultColorGroupRaw, colorGroup)
};

class IndiParamRaw : public VornJsonObject
{
    VORN_JSON_RECORD(IndiParamRaw)
    VORN_JSON_TEXT(name)
    VORN_JSON_TEXT(des)
    VORN_JSON_INT(value)
    VORN_JSON_INT(minvalue)
    VORN_JSON_INT(maxvalue)
};

class IndiItemRaw : public VornJsonObject
{
    VORN_JSON_RECORD(IndiItemRaw)
    VORN_JSON_INT(id)
    VORN_JSON_TEXT(name)
    VORN_JSON_TEXT(script)
    VORN_JSON_TEXT(screenname)
    VORN_JSON_TEXT(strHelpUrl)
    VORN_JSON_TEXT(frontIcon)
    VORN_JSON_BOOL(bLocalCalc)
    VORN_JSON_BOOL(bCalcMaxMinValue)
    VORN_JSON_BOOL(showInBar)
    VORN_JSON_INT(drawPan)
    VORN_JSON_ARRAY(IndiParamRaw, param)
    VORN_JSON_ARRAY(IndiResultRaw, result)
};

class IndiInfoRaw : public VornJsonObject
{
    VORN_JSON_RECORD(IndiInfoRaw)
    VORN_JSON_ARRAY(IndiItemRaw, Indi)
};
