-- The scene's effect pools: hit sparks, the damage numbers and the guard,
-- knock-out and critical effects that hits ask the scene for.
local Z = ...
local action, commands, commands2, machine, particle =
    Z.action, Z.commands, Z.commands2, Z.machine, Z.particle

local effects = {}

-- Sparks flying out from the hit: n of them over `life` frames, from
-- colour c0 to c1 (0xRRGGBBAA), `size` across at their largest.
local function sparks(n, life, reach, size, c0, c1)
    return commands.createParticle(commands.loadDL("effect/spark.qdm"), n, 0, life,
                                   particle.createSpreadMotion(0.1, reach), particle.createGoldAngle(6.28),
                                   particle.createWaveScaler(size, size * 0.2),
                                   particle.createLinearColor(c0, c1))
end

-- A flat ring widening on the ground.
local function ring(radius, life, outer, inner)
    return commands.createRingMesh(radius, 0.3, life, outer, inner, 1)
end

-- Several effects at once.
local function both(a, b)
    local list = commands.createAnimatorFactoryList()
    commands.addFactory(list, a)
    commands.addFactory(list, b)
    return list
end

-- Without the effect makers: a short-lived node at the place of the hit.
local function placeholder(life)
    return commands.createLuaFactory(function()
        local node = machine.createMachine()
        local list = commands.createCommandList()
        commands.addToCommandList(list, commands2.createSimplePosition(0.3))
        commands.addToCommandList(list, commands2.createSimpleLife(life))
        machine.setCommandToMachine(node, list)
        return node
    end)
end

-- The effect with a sound played as each one starts.
local function sounding(factory, path)
    local list = commands.createAnimatorFactoryList()
    commands.addFactory(list, factory)
    return commands.addSoundToFactory(list, path)
end

local made = commands.createParticle ~= nil

-- The pools the scene asks for by name, bound to the globals below; they
-- must be asked for before the scene enters.
function effects.register(scene)
    for _, name in ipairs { "createDamageViewer", "createGuardEffect", "createKOEffect",
                            "createCriticalEffect", "createHitEffect" } do
        action.getPool(scene, name)
    end
    local pick = made and sparks(8, 14, 0.8, 0.15, 0xFFFFFFFF, 0x40FF4000) or placeholder(10)
    return {
        hit = action.getPool(scene, "createHitEffect"),
        pick = commands.createPool(sounding(pick, "se/pick.wav")),
    }
end

function createDamageViewer(scene) return commands.createPool(action.createDamageViewer()) end

function createHitEffect(scene)
    return commands.createPool(sounding(made and sparks(10, 12, 1.2, 0.25, 0xFFF0A0FF, 0xFF300000)
                                        or placeholder(8), "se/hit.wav"))
end

function createGuardEffect(scene)
    return commands.createPool(sounding(made and sparks(6, 10, 0.8, 0.2, 0xA0C0FFFF, 0x2040FF00)
                                        or placeholder(10), "se/guard.wav"))
end

function createCriticalEffect(scene)
    return commands.createPool(made and both(sparks(16, 16, 2.0, 0.35, 0xFFFF60FF, 0xFF600000),
                                             ring(1.5, 12, 0xFFE040FF, 0xFF800000))
                               or placeholder(12))
end

function createKOEffect(scene)
    return commands.createPool(sounding(made and both(sparks(20, 24, 2.5, 0.3, 0xFFFFFFFF, 0x8080FF00),
                                                      ring(2.5, 20, 0xFFFFFFFF, 0x60A0FF00))
                                        or placeholder(20), "se/down.wav"))
end

return effects
