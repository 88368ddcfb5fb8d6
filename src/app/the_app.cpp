/*
 * Defines the global application object, constructed during static initialisation.
 */
#include "app/lumo_app.h"

CLumoApp theApp;
