fx_benchmark(effect_render effect_render.cpp DEPS fx_shader)
target_compile_definitions(effect_render PRIVATE FX_SAMPLE_EFFECTS="${PROJECT_SOURCE_DIR}/effects/samples")
