#pragma once
// Every component the templates and the start-up scene may name, from all layers.
void RegisterGameComponents();
