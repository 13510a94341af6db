#pragma once
// Makes the core's components available to templates and the start-up scene.
void RegisterCoreComponents();
