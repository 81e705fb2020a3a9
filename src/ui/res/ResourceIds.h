/*
 * Numeric identifiers of the application's resources, one per define.
 */
#pragma once

#define IDI_MAIN 1
#define IDP_LOGO 201
