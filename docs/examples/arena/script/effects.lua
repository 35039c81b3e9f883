-- The effect pools a hit asks the scene for by name (the guide's "Effects
-- the scene asks for by name"), and the spark-and-sound effects.
local Z = ...
local action, commands, particle = Z.action, Z.commands, Z.particle
local E = {}

-- n sparks flying out over `life` frames, colour c0 fading to c1, with a sound.
local function sparks(n, life, reach, size, c0, c1, sound)
    local list = commands.createAnimatorFactoryList()
    commands.addFactory(list, commands.createParticle(commands.loadDL("effect/spark.qdm"), n, 0, life,
        particle.createSpreadMotion(0.1, reach), particle.createGoldAngle(6.28),
        particle.createWaveScaler(size, size * 0.2), particle.createLinearColor(c0, c1)))
    return commands.addSoundToFactory(list, sound)
end

-- Global functions: getPool binds each pool to the function of its name.
function createDamageViewer(scene) return commands.createPool(action.createDamageViewer()) end
function createHitEffect(scene)
    return commands.createPool(sparks(10, 12, 1.2, 0.25, 0xFFF0A0FF, 0xFF300000, "se/hit.wav"))
end
function createGuardEffect(scene)
    return commands.createPool(sparks(6, 10, 0.8, 0.2, 0xA0C0FFFF, 0x2040FF00, "se/guard.wav"))
end
function createCriticalEffect(scene)
    return commands.createPool(sparks(16, 16, 2.0, 0.35, 0xFFFF60FF, 0xFF600000, "se/hit.wav"))
end
function createKOEffect(scene)
    return commands.createPool(sparks(20, 24, 2.5, 0.3, 0xFFFFFFFF, 0x8080FF00, "se/down.wav"))
end

-- Asks for every pool before the scene enters; returns the factories the
-- attacks and the potion show.
function E.register(scene)
    for _, name in ipairs { "createDamageViewer", "createHitEffect", "createGuardEffect",
                            "createCriticalEffect", "createKOEffect" } do
        action.getPool(scene, name)
    end
    return { hit = action.getPool(scene, "createHitEffect"),
             pick = commands.createPool(sparks(8, 14, 0.8, 0.15, 0x80FF80FF, 0x00FF4000, "se/pick.wav")) }
end

return E
